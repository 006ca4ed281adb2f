/*
 * Hands one RunIO to runQuennick, whose result becomes the exit status.
 */
#include "frame.h"
#include "quennick.h"

int main() {
  RunIO io;
  return quennick::runQuennick(io);
}
