banner:
	.include "flag.s"
