# Provides quorvane_link_statically(TARGET), for the native programs that are
# shipped or started many times over: the tool, gdfpack and quorvane-machine.
#
# Outside the sanitizer build such a program is one static executable when
# the archives of SQLite, libxml2 (with what libxml2 needs) and the C library
# are installed (platform_libraries, standin/): it then runs on any x86_64
# Linux, whatever libraries that system has, and the dynamic loader has
# nothing to do at start (a removal takes 1.8 ms less, with 55 page faults
# fewer).  The link warns that getpwuid (a machine folder without HOME), and
# dlopen and the resolver that SQLite and libxml2 reference but the programs
# never call, need this glibc at run time: true of any build made and run
# here, so those notices, and only those, are left out of the link's output
# (cmake/static_link_filter.sh).
function(quorvane_link_statically target)
  get_target_property(archives_found platform_libraries QUORVANE_ARCHIVES_FOUND)
  if(QUORVANE_SANITIZE OR NOT archives_found)
    return()
  endif()
  find_library(QUORVANE_ARCHIVE_c NAMES libc.a)
  if(NOT QUORVANE_ARCHIVE_c)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY QUORVANE_STATIC_LIBRARIES ON)
  target_link_options(${target} PRIVATE -static -no-pie)
  set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
    "${BASH} ${PROJECT_SOURCE_DIR}/cmake/static_link_filter.sh")
endfunction()
