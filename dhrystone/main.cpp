/*
 * Hands a RunIO to the dhrystone driver and returns its result.
 */
#include "ostrelle.h"

int main() {
  RunIO io;
  return dhrystone::ostrelle(io);
}
