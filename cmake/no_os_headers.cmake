# cmake -DDIR=folder -DSTAMP=file -P no_os_headers.cmake
#
# Fails when a .cpp or .hpp of DIR includes an operating-system header: the
# screens reach the host only through the services library. System headers are
# on every include path, so the include directories cannot refuse them; this
# reads the sources instead. On success STAMP is touched, so the build runs the
# check again only when a source of DIR changes.
set(os_header "^[ \t]*#[ \t]*include[ \t]*<((unistd|fcntl|signal|poll|dirent|dlfcn|netdb|pwd|grp|spawn|termios|pthread|sched|syslog|wait|ifaddrs)\\.h|csignal|(sys|linux|asm|arpa|netinet|net)/[^>]*)>")
file(GLOB sources ${DIR}/*.cpp ${DIR}/*.hpp)
set(found "")
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "${os_header}")
  foreach(line ${lines})
    string(APPEND found "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "OS headers in ${DIR} (its host work belongs in tui/internal/services):${found}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
