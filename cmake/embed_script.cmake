# Turns a script file into a C++ source that holds it verbatim, so the
# script stays a file of its own (read, diffed and checked as what it is)
# and the program still carries it inside.
# cmake -DINPUT=file.ps1 -DOUTPUT=file.cpp -DHEADER=dir/x.h -DNAME=symbol -P embed_script.cmake
file(READ ${INPUT} text)
string(FIND "${text}" ")PS\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds )PS\", which would end the raw string literal")
endif()
file(WRITE ${OUTPUT}.tmp "// Generated from ${INPUT}; edit that file.\n#include \"${HEADER}\"\n\nnamespace netrouse {\n\nconst char* const ${NAME} = R\"PS(${text})PS\";\n\n}  // namespace netrouse\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
