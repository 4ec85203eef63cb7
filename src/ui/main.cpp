#include "orvmain.h"

int main(int argc, char** argv) { return orv::RunOrvSystem(argc, argv); }
