// gdfpack's entry on Linux: the arguments as the host gives them.
#include "tools/gdfpack/gdfpack_main.h"

int main(int argc, char** argv) { return RunGdfpack(std::vector<std::string>(argv, argv + argc)); }
