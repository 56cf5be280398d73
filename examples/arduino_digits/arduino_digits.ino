// Prints the ten digit glyphs of examples/digits.bmp on the serial port
// (9600 baud), '#' for a set pixel, from the listing that glyphs.S puts in
// flash. Make the listing in this folder before building the sketch:
//   bmp_byte_table ../digits.bmp digits.s
#include <avr/pgmspace.h>

// The listing's bytes, row after row, each row a byte for each glyph;
// glyphs.S puts them between these two labels.
extern "C" const uint8_t digits[] PROGMEM;
extern "C" const uint8_t digits_end[] PROGMEM;
const uint8_t glyph_rows = 8;

void setup() {
  Serial.begin(9600);
  const unsigned glyphs = (digits_end - digits) / glyph_rows;
  for (unsigned glyph = 0; glyph < glyphs; ++glyph) {
    for (uint8_t row = 0; row < glyph_rows; ++row) {
      const uint8_t bits = pgm_read_byte(&digits[row * glyphs + glyph]);
      for (uint8_t mask = 0x80; mask != 0; mask >>= 1) {
        Serial.write(bits & mask ? '#' : '.');
      }
      Serial.println();
    }
    Serial.println();
  }
}

void loop() {}
