# Unity builds: a target's sources compile in batches, generated files that
# each include up to VESORA_UNITY_BATCH of them. Most of a translation unit's
# time goes to the headers it includes (the engine's, the standard library's,
# GoogleTest's, Qt's) and to the templates they instantiate; a batch parses
# and instantiates them once for all its sources.
#
# Sources of one batch share one file scope, so two files that give one name
# to different things at file scope (a helper in an anonymous namespace, a
# static function, a file-local type or constant, a macro) must not meet in a
# batch. Each source is scanned for the names it declares at the start of a
# line (the code's style puts file-scope declarations there, namespaces
# unindented), and a source joins the first batch that declares none of its
# names. The scan errs towards seeing too many names (text of raw strings,
# public functions), which only makes batches smaller. A source that still
# clashes goes in VESORA_UNITY_ALONE (cmake/UnityAlone.cmake), by path from
# the repository root, and compiles on its own.
#
# A batch includes its sources by path from the repository root, never by
# absolute path, so the compiler cache serves one build to every checkout.
# -DVESORA_UNITY=OFF compiles every source alone, as when looking for a
# missing #include.

option(VESORA_UNITY "Compile the sources of each library and test binary in batches" ON)
set(VESORA_UNITY_BATCH 8 CACHE STRING "Most sources in one unity batch")
include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)

# The names a file declares at file scope, as far as a line scan sees them,
# in <out>; in <local_out> those of them that are the file's own: types,
# static functions and what an anonymous namespace holds (up to its closing
# "}  // namespace" line). CMake's lists split on ";" and pair "[" with "]",
# so those become "@", "(" and ")" first.
set(_VESORA_KEYWORDS const override noexcept final return else operator default delete
    if for while switch case do throw sizeof new)
function(_vesora_unity_names out local_out file)
  file(READ ${file} text)
  string(REPLACE ";" "@" text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  set(local)
  set(anonymous FALSE)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\\(\\([^)]*\\)\\)[ ]*" "" line "${line}") # [[nodiscard]] and the like
    set(name)
    set(own ${anonymous})
    if(line MATCHES "^namespace[ ]*{")
      set(anonymous TRUE)
    elseif(line MATCHES "^}.*//.*namespace")
      set(anonymous FALSE)
    elseif(NOT line MATCHES "^[A-Za-z_#]")
      continue()
    elseif(line MATCHES "^#[ ]*define[ ]+([A-Za-z_][A-Za-z0-9_]*)")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(namespace|template|extern|using namespace|static_assert|public:|private:|protected:|#)")
      continue()
    elseif(line MATCHES "^[A-Z0-9_]+[ ]*\\(")
      continue() # a macro: TEST, TEST_F, INSTANTIATE_TEST_SUITE_P, Q_DECLARE_METATYPE...
    elseif(line MATCHES "^(struct|class|union|enum class|enum struct|enum)[ ]+([A-Za-z_][A-Za-z0-9_]*)[ ]*($|[^:A-Za-z0-9_])")
      set(name ${CMAKE_MATCH_2})
      set(own TRUE)
    elseif(line MATCHES "^using[ ]+([A-Za-z_][A-Za-z0-9_]*)[ ]*=")
      set(name ${CMAKE_MATCH_1})
      set(own TRUE)
    elseif(line MATCHES "[(={@]")
      # The name before the first bracket, "=" or "{", unless it is a
      # member (Class::Name, object.Name) or a keyword (... const {).
      string(REGEX REPLACE "[(={@].*$" "" head "${line}")
      string(REGEX REPLACE "[ ]+$" "" head "${head}")
      if(head MATCHES "(^|[^:.>A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*)$"
         AND NOT CMAKE_MATCH_2 IN_LIST _VESORA_KEYWORDS)
        set(name ${CMAKE_MATCH_2})
        if(head MATCHES "^static ")
          set(own TRUE)
        endif()
      endif()
    endif()
    if(name)
      list(APPEND names ${name})
      if(own)
        list(APPEND local ${name})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
  if(local)
    list(REMOVE_DUPLICATES local)
  endif()
  set(${local_out} ${local} PARENT_SCOPE)
endfunction()

# The names the repository's headers declare, scanned once per configuration.
# A source whose own names include one of them would make that name
# ambiguous for every source of its batch that includes the header, so it
# compiles alone.
function(_vesora_header_names out)
  get_property(known GLOBAL PROPERTY _VESORA_HEADER_NAMES SET)
  if(NOT known)
    set(headers)
    foreach(folder IN LISTS VESORA_FOLDERS ITEMS tests)
      file(GLOB_RECURSE found ${PROJECT_SOURCE_DIR}/${folder}/*.h)
      list(APPEND headers ${found})
    endforeach()
    list(REMOVE_DUPLICATES headers)
    set(all)
    foreach(header IN LISTS headers)
      _vesora_unity_names(names local ${header})
      list(APPEND all ${names})
    endforeach()
    list(REMOVE_DUPLICATES all)
    set_property(GLOBAL PROPERTY _VESORA_HEADER_NAMES ${all})
  endif()
  get_property(all GLOBAL PROPERTY _VESORA_HEADER_NAMES)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

#   _vesora_add_sources(<target> sources...)
function(_vesora_add_sources target)
  if(NOT VESORA_UNITY)
    target_sources(${target} PRIVATE ${ARGN})
    return()
  endif()
  _vesora_header_names(header_names)
  set(batched)
  set(count 0) # batches made
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(relative IN_LIST VESORA_UNITY_ALONE)
      target_sources(${target} PRIVATE ${source})
      continue()
    endif()
    _vesora_unity_names(names local ${source})
    set(shadows FALSE)
    foreach(name IN LISTS local)
      if(name IN_LIST header_names)
        set(shadows TRUE)
        break()
      endif()
    endforeach()
    if(shadows)
      target_sources(${target} PRIVATE ${source})
      continue()
    endif()
    list(APPEND batched ${source})
    set(chosen -1)
    set(index 0)
    while(chosen EQUAL -1 AND index LESS count)
      list(LENGTH batch_${index}_files size)
      if(size LESS VESORA_UNITY_BATCH)
        set(chosen ${index})
        foreach(name IN LISTS names)
          if(name IN_LIST batch_${index}_names)
            set(chosen -1)
            break()
          endif()
        endforeach()
      endif()
      math(EXPR index "${index} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${count})
      math(EXPR count "${count} + 1")
      set(batch_${chosen}_files)
      set(batch_${chosen}_names)
    endif()
    list(APPEND batch_${chosen}_files ${relative})
    list(APPEND batch_${chosen}_names ${names})
  endforeach()

  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(batches)
  set(index 0)
  while(index LESS count)
    set(content)
    foreach(relative IN LISTS batch_${index}_files)
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${folder}/batch_${index}.cpp CONTENT "${content}")
    list(APPEND batches ${folder}/batch_${index}.cpp)
    math(EXPR index "${index} + 1")
  endwhile()
  # The sources stay in the target, not compiled, so that Qt's code
  # generator still reads them and their headers.
  if(batched)
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
    set_source_files_properties(${batches} PROPERTIES SKIP_AUTOGEN ON)
    target_sources(${target} PRIVATE ${batched} ${batches})
  endif()
endfunction()
