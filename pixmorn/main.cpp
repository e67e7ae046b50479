/*
 * Hands the process's arguments to runPixmorn and exits with its status.
 */
#include "pixmorn_main.h"

int main(int argc, char** argv) { return morn::runPixmorn(argc, argv); }
