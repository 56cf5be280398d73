g2:
	.include "ship.s"
