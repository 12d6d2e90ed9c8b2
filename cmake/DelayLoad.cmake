# Windows looks for a program's DLLs in the program's own folder first. The DLLs the program uses
# that are not among the system's KnownDLLs (which always come from System32) are therefore linked
# to load on first use, after the program has limited the search to System32. Their delay-load
# import libraries are made here from MinGW's import libraries.
set(ZELK_DELAY_LOADED winhttp bcrypt dnsapi comctl32)

function(zelk_delay_import_libs out)
  find_program(ZELK_DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool REQUIRED)
  find_program(ZELK_NM NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-nm REQUIRED)
  set(dir ${CMAKE_BINARY_DIR}/delayload)
  file(MAKE_DIRECTORY ${dir})
  set(libs)
  foreach(dll IN LISTS ZELK_DELAY_LOADED)
    set(lib ${dir}/lib${dll}_delay.a)
    if(NOT EXISTS ${lib})
      find_library(implib_${dll} NAMES ${dll} REQUIRED NO_CACHE)
      execute_process(COMMAND ${ZELK_NM} ${implib_${dll}} OUTPUT_VARIABLE syms COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCHALL " I __imp_[A-Za-z0-9_]+" imps "${syms}")
      list(REMOVE_DUPLICATES imps)
      set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
      foreach(imp IN LISTS imps)
        string(REPLACE " I __imp_" "" name "${imp}")
        string(APPEND def "${name}\n")
      endforeach()
      file(WRITE ${dir}/${dll}.def "${def}")
      execute_process(COMMAND ${ZELK_DLLTOOL} --input-def ${dir}/${dll}.def --dllname ${dll}.dll
                              --output-delaylib ${lib} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND libs ${lib})
  endforeach()
  set(${out} ${libs} delayimp PARENT_SCOPE)
endfunction()
