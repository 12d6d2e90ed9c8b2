# Writes a header holding one file's text as a string constant, so the program carries the file.
# cmake -DIN=file -DOUT=header -DNAME=kName -P Embed.cmake
file(READ ${IN} content)
string(FIND "${content}" ")zelk\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's closing delimiter")
endif()
file(WRITE ${OUT}.tmp "// Generated from ${IN} at build time; do not edit.\n#pragma once\n\ninline constexpr char ${NAME}[] = R\"zelk(${content})zelk\";\n")
# Rewrite only on change, so a rebuild does not recompile what includes it.
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
