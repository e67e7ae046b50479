/*
 * Passes the arguments to runBoxmorn, whose result becomes the exit status.
 */
#include "boxmorn_main.h"

int main(int argc, char** argv) { return morn::runBoxmorn(argc, argv); }
