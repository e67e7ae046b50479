/*
 * Passes the command line to runAllmorn and returns its result as exit status.
 */
#include "allmorn_main.h"

int main(int argc, char** argv) { return morn::all::runAllmorn(argc, argv); }
