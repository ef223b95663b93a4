# Named statements: every <dir>/*.sql becomes a constant of the same name in a generated header,
# and every statement of the service is listed in one generated table (namedStatements(), see
# src/server/sql_text.h) that the Oracle grammar check of the test command walks.
#
# A statement file holds one statement; whole-line "--" comments are dropped, the rest is the
# text. Editing or adding a .sql file re-runs the configure step.

# (The folder is the one the generated headers always had; bench/ includes it too.)
set(SS_SQL_DIR ${CMAKE_BINARY_DIR}/src/methods/generated)

# ss_named_statements(<dir> <domain> <header> <namespace>)
# Writes ${SS_SQL_DIR}/<header> with the constants of <dir>/*.sql in namespace <namespace>, and
# adds them to the table under <domain>.
function(ss_named_statements dir domain header namespace)
  file(GLOB sql_files ${dir}/*.sql)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir})
  if(NOT sql_files)
    return()
  endif()
  list(SORT sql_files)
  set(text_out "// Generated from ${dir}/*.sql: do not edit.\n#pragma once\n#include \"server/sql_text.h\"\n\n")
  string(APPEND text_out "namespace ${namespace} {\n\n")
  foreach(file ${sql_files})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    get_filename_component(name ${file} NAME_WE)
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "${file}: the name of a statement file must be a C++ identifier")
    endif()
    file(READ ${file} text)
    string(REGEX REPLACE "(^|\n)[ \t]*--[^\n]*" "" text "${text}")
    string(STRIP "${text}" text)
    if(text MATCHES "\\)sql\"")
      message(FATAL_ERROR "${file}: the text must not contain )sql\"")
    endif()
    string(APPEND text_out "inline constexpr ::syncservice::server::NamedStatement ${name}{\"${domain}\", \"${name}\", R\"sql(${text})sql\"};\n\n")
    set_property(GLOBAL APPEND PROPERTY SS_NAMED_STATEMENTS "${domain}|${name}|${namespace}::${name}")
  endforeach()
  string(APPEND text_out "}  // namespace ${namespace}\n")
  set_property(GLOBAL APPEND PROPERTY SS_NAMED_STATEMENT_HEADERS "${header}")
  # Written only when it changed, so that a configure run rebuilds nothing needlessly.
  file(WRITE ${SS_SQL_DIR}/${header}.new "${text_out}")
  configure_file(${SS_SQL_DIR}/${header}.new ${SS_SQL_DIR}/${header} COPYONLY)
endfunction()

# ss_named_statement_table(<source>): writes the table of every statement declared so far as
# ${SS_SQL_DIR}/<source> (a C++ file defining syncservice::server::namedStatements()).
function(ss_named_statement_table source)
  get_property(headers GLOBAL PROPERTY SS_NAMED_STATEMENT_HEADERS)
  get_property(entries GLOBAL PROPERTY SS_NAMED_STATEMENTS)
  set(text_out "// Generated from every named statement: do not edit.\n#include \"server/sql_text.h\"\n")
  foreach(h ${headers})
    string(APPEND text_out "#include \"${h}\"\n")
  endforeach()
  string(APPEND text_out "\nnamespace syncservice::server {\nnamespace {\n\nconstexpr NamedStatement kStatements[] = {\n")
  foreach(e ${entries})
    string(REPLACE "|" ";" parts "${e}")
    list(GET parts 0 domain)
    list(GET parts 1 name)
    list(GET parts 2 constant)
    string(APPEND text_out "    ${constant},\n")
  endforeach()
  string(APPEND text_out "    {{}, {}, {}},  // keeps the array non-empty; left out below\n};\n\n}  // namespace\n\n")
  string(APPEND text_out "std::span<const NamedStatement> namedStatements() {\n")
  string(APPEND text_out "    return std::span<const NamedStatement>(kStatements).first(std::size(kStatements) - 1);\n}\n\n")
  string(APPEND text_out "}  // namespace syncservice::server\n")
  file(WRITE ${SS_SQL_DIR}/${source}.new "${text_out}")
  configure_file(${SS_SQL_DIR}/${source}.new ${SS_SQL_DIR}/${source} COPYONLY)
endfunction()
