/*
 * Passes the arguments to runLitmorn, whose result becomes the exit status.
 */
#include "litmorn_main.h"

int main(int argc, char** argv) { return morn::runLitmorn(argc, argv); }
