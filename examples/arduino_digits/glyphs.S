// The listing in the flash section that pgm_read_byte reads, between two
// labels the sketch names. The listing's ';' comments pass the C
// preprocessor, which reads this file first, untouched.
	.section .progmem.data,"a",@progbits
	.global digits
digits:
#include "digits.s"
	.global digits_end
digits_end:
