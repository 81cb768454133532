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
# names, and whose own names no header of the batch declares (the headers
# the batch's sources include, followed through the repository's headers).
# The scan errs towards seeing too many names (text of raw strings, public
# functions), which only makes batches smaller. A source that still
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

# The repository's headers, each scanned once per configuration for the
# names it declares and the repository files it includes. An include is
# looked for from the repository root, then beside the including file; one
# found neither way (a test folder's extra include path) stands for every
# repository header of that name, so the scan never sees too few.
function(_vesora_unity_headers)
  get_property(known GLOBAL PROPERTY _VESORA_UNITY_HEADERS SET)
  if(known)
    return()
  endif()
  set(headers)
  foreach(folder IN LISTS VESORA_FOLDERS ITEMS tests)
    file(GLOB_RECURSE found ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND headers ${found})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set_property(GLOBAL PROPERTY _VESORA_UNITY_HEADERS ${headers})
  foreach(header IN LISTS headers)
    _vesora_unity_names(names local ${header})
    set_property(GLOBAL PROPERTY "_VESORA_NAMES_${header}" ${names})
  endforeach()
endfunction()

# The repository files <file> includes directly, in <out>.
function(_vesora_unity_includes out file)
  get_property(known GLOBAL PROPERTY "_VESORA_INCLUDES_${file}" SET)
  if(known)
    get_property(found GLOBAL PROPERTY "_VESORA_INCLUDES_${file}")
    set(${out} ${found} PARENT_SCOPE)
    return()
  endif()
  get_property(headers GLOBAL PROPERTY _VESORA_UNITY_HEADERS)
  get_filename_component(folder ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ ]*#[ ]*include[ ]*\"")
  set(found)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ ]*include[ ]*\"([^\"]+)\"")
      continue()
    endif()
    set(included ${CMAKE_MATCH_1})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${included} AND NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${included})
      get_filename_component(path ${PROJECT_SOURCE_DIR}/${included} ABSOLUTE)
      list(APPEND found ${path})
    elseif(EXISTS ${folder}/${included} AND NOT IS_DIRECTORY ${folder}/${included})
      get_filename_component(path ${folder}/${included} ABSOLUTE)
      list(APPEND found ${path})
    else()
      foreach(header IN LISTS headers)
        if(header MATCHES "/${included}$")
          list(APPEND found ${header})
        endif()
      endforeach()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "_VESORA_INCLUDES_${file}" ${found})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The names declared by the repository headers <source> includes, directly
# or through other headers, in <out>.
function(_vesora_unity_seen_names out source)
  set(pending ${source})
  set(visited ${source})
  set(names)
  while(pending)
    list(POP_FRONT pending file)
    _vesora_unity_includes(included ${file})
    foreach(header IN LISTS included)
      if(NOT header IN_LIST visited)
        list(APPEND visited ${header})
        list(APPEND pending ${header})
        get_property(declared GLOBAL PROPERTY "_VESORA_NAMES_${header}")
        list(APPEND names ${declared})
      endif()
    endforeach()
  endwhile()
  if(names)
    list(REMOVE_DUPLICATES names)
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# A source's own names (its file-local helpers and types) must not meet a
# name that a header of its batch declares: a helper of one file beside a
# header's function of the same name makes calls in the other files
# ambiguous, or worse, quietly picks the other overload. So a source joins a
# batch only if its own names are none of the names the batch's headers
# declare, and the batch's own names none of those of its headers; the
# names any two sources declare must differ as well.

#   _vesora_add_sources(<target> sources...)
function(_vesora_add_sources target)
  if(NOT VESORA_UNITY)
    target_sources(${target} PRIVATE ${ARGN})
    return()
  endif()
  _vesora_unity_headers()
  set(batched)
  set(count 0) # batches made
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(relative IN_LIST VESORA_UNITY_ALONE)
      target_sources(${target} PRIVATE ${source})
      continue()
    endif()
    _vesora_unity_names(names local ${source})
    _vesora_unity_seen_names(seen ${source})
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
        if(chosen GREATER -1)
          foreach(name IN LISTS local)
            if(name IN_LIST batch_${index}_seen)
              set(chosen -1)
              break()
            endif()
          endforeach()
        endif()
        if(chosen GREATER -1)
          foreach(name IN LISTS batch_${index}_local)
            if(name IN_LIST seen)
              set(chosen -1)
              break()
            endif()
          endforeach()
        endif()
      endif()
      math(EXPR index "${index} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${count})
      math(EXPR count "${count} + 1")
      set(batch_${chosen}_files)
      set(batch_${chosen}_names)
      set(batch_${chosen}_local)
      set(batch_${chosen}_seen)
    endif()
    list(APPEND batch_${chosen}_files ${relative})
    list(APPEND batch_${chosen}_names ${names})
    list(APPEND batch_${chosen}_local ${local})
    list(APPEND batch_${chosen}_seen ${seen})
    list(REMOVE_DUPLICATES batch_${chosen}_seen)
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
