generated:
	.include "gen.s"
