# velqor-collect: the server that keeps the programs' reports and shows where loss begins across
# customers. Linux only, built from Debian's packaged libraries (Boost.Beast and Boost.Asio, OpenSSL,
# SQLite, libpq, nlohmann-json, valijson). The fuzz build takes only the document check.
find_package(nlohmann_json REQUIRED)
find_path(VALIJSON_INCLUDE_DIR valijson/validator.hpp REQUIRED)

# Files the program carries inside itself: the report schema, the page's script and style.
function(zelk_embed target file name header)
  set(out ${CMAKE_BINARY_DIR}/generated/${header})
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DNAME=${name} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Embed.cmake
                     DEPENDS ${file} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Embed.cmake VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

set(collect_dir ${CMAKE_CURRENT_SOURCE_DIR}/src/collect)
# Reading a document and laying out its texts: what the fuzzer exercises.
add_library(zelk_collect_doc STATIC ${collect_dir}/schema_check.cpp ${collect_dir}/report_doc.cpp
                                    ${collect_dir}/onset.cpp ${collect_dir}/report_record.cpp
                                    ${collect_dir}/run_text.cpp ${collect_dir}/time_text.cpp)
target_link_libraries(zelk_collect_doc PUBLIC zelk_core nlohmann_json::nlohmann_json)
target_include_directories(zelk_collect_doc PRIVATE ${VALIJSON_INCLUDE_DIR})
zelk_embed(zelk_collect_doc ${CMAKE_CURRENT_SOURCE_DIR}/doc/velqor-diag.schema.json kReportSchemaText report_schema_text.h)
if(ZELK_FUZZ)
  return()
endif()

find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
# Beast and Asio are headers only; TLS is OpenSSL's.
find_package(Boost 1.74 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)

file(GLOB collect_sources CONFIGURE_DEPENDS ${collect_dir}/*.cpp)
list(FILTER collect_sources EXCLUDE REGEX "/(schema_check|report_doc|onset|report_record|run_text|time_text|collect_main)\\.cpp$")
add_library(zelk_collect STATIC ${collect_sources})
target_link_libraries(zelk_collect PUBLIC zelk_collect_doc SQLite::SQLite3 PkgConfig::LIBPQ Boost::headers OpenSSL::SSL
                                          OpenSSL::Crypto Threads::Threads)
zelk_embed(zelk_collect ${collect_dir}/page.js kPageJsText page_js_text.h)
zelk_embed(zelk_collect ${collect_dir}/page.css kPageCssText page_css_text.h)

add_executable(velqor-collect ${collect_dir}/collect_main.cpp)
target_link_libraries(velqor-collect PRIVATE zelk_collect)

# `cmake --install`: the server, its manual page and its systemd unit (scripts/make-deb.sh packages them
# beside velqor-diag).
include(GNUInstallDirs)
configure_file(doc/velqor-collect.1.in ${CMAKE_BINARY_DIR}/velqor-collect.1 @ONLY)
install(TARGETS velqor-collect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/velqor-collect.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${collect_dir}/velqor-collect.service DESTINATION lib/systemd/system)
