// boxmorn: copies a compound file into a directory tree.
#include "cmdline.h"

int main(int argc, char** argv) { return boxmornMain(argc, argv); }
