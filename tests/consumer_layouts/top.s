top_ship:
	.include "hud_listings/ship.s"
