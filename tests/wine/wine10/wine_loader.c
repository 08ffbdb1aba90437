// Wine's 32-bit loader for the Wine 10 root (scripts/wine10_root.sh), in
// place of Debian's.  Debian's is position-independent, and QEMU's user-mode
// emulator loads such a program at 0x00400000, the address where a Windows
// program without relocations (an NSIS installer, for one) must load: Wine
// then refuses to start it.  This one is linked at a fixed address far from
// it (see the root's recipe) and does what a Wine loader does: it hands the
// process to Wine's ntdll.
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
  void* ntdll = dlopen("/usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so", RTLD_NOW);
  if (!ntdll) {
    fprintf(stderr, "wine: %s\n", dlerror());
    return 1;
  }
  void (*wine_main)(int, char**) = (void (*)(int, char**))dlsym(ntdll, "__wine_main");
  if (!wine_main) {
    fprintf(stderr, "wine: %s\n", dlerror());
    return 1;
  }
  wine_main(argc, argv);  // does not return
  return 1;
}
