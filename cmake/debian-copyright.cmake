# The copyright file of the package in Debian's machine-readable format, made from LICENSE
# (MIT, which Debian calls Expat): the licence text below its copyright line, indented, with
# "." for a blank line.
#   cmake -DSOURCE=LICENSE -DOUTPUT=copyright -DCONTACT="Name <address>" -P this
file(STRINGS ${SOURCE} lines)
set(holder "")
set(text "")
foreach(line IN LISTS lines)
  if(holder STREQUAL "" AND line MATCHES "^Copyright \\(c\\) (.*)")
    set(holder "${CMAKE_MATCH_1}")
  elseif(NOT holder STREQUAL "")
    if(line STREQUAL "")
      string(APPEND text " .\n")
    else()
      string(APPEND text " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" text "${text}")
file(WRITE ${OUTPUT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: applicants\n"
  "Upstream-Contact: ${CONTACT}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "${text}")
