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
# "}  // namespace" line). The enumerators of a plain enum count as names.
# With <namespaced_out>, also "<namespace>=<name>" for each named namespace
# around a name, for the sources that import a namespace with a using
# directive. CMake's lists split on ";" and pair "[" with "]", so those
# become "@", "(" and ")" first.
# Notes <name> as declared in each named namespace open (the scan's state).
macro(_vesora_unity_in_namespaces name)
  foreach(_space IN LISTS namespaces)
    string(REPLACE ":" ";" _parts "${_space}")
    foreach(_part IN LISTS _parts)
      list(APPEND namespaced "${_part}=${name}")
    endforeach()
  endforeach()
endmacro()

set(_VESORA_KEYWORDS const override noexcept final return else operator default delete
    if for while switch case do throw sizeof new)
function(_vesora_unity_names out local_out file)
  set(namespaced_out ${ARGV3})
  file(READ ${file} text)
  string(REPLACE ";" "@" text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  set(local)
  set(anonymous FALSE)
  set(namespaces) # the named namespaces open, innermost last ("a:b" for "namespace a::b {")
  set(namespaced)
  set(enumerators FALSE) # inside the body of a plain enum spread over lines
  set(enum_own FALSE)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\\(\\([^)]*\\)\\)[ ]*" "" line "${line}") # [[nodiscard]] and the like
    set(name)
    set(own ${anonymous})
    if(enumerators)
      if(line MATCHES "^[ ]*([A-Za-z_][A-Za-z0-9_]*)")
        set(name ${CMAKE_MATCH_1})
        set(own ${enum_own})
      endif()
      if(line MATCHES "}")
        set(enumerators FALSE)
      endif()
      if(NOT name)
        continue()
      endif()
    elseif(line MATCHES "^namespace[ ]*{")
      set(anonymous TRUE)
    elseif(line MATCHES "^namespace[ ]+([A-Za-z_][A-Za-z0-9_:]*)[ ]*{[^}]*$")
      string(REPLACE "::" ":" opened "${CMAKE_MATCH_1}")
      list(APPEND namespaces ${opened})
      continue()
    elseif(line MATCHES "^}.*//.*namespace")
      if(anonymous)
        set(anonymous FALSE)
      elseif(namespaces)
        list(POP_BACK namespaces)
      endif()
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
      if(CMAKE_MATCH_1 STREQUAL "enum" AND line MATCHES "{(.*)$")
        # A plain enum's enumerators are names of the enclosing scope.
        set(body "${CMAKE_MATCH_1}")
        if(body MATCHES "^([^}]*)}")
          set(body "${CMAKE_MATCH_1}")
        else()
          set(enumerators TRUE)
          set(enum_own ${own})
        endif()
        string(REPLACE "," ";" items "${body}")
        foreach(item IN LISTS items)
          if(item MATCHES "^[ ]*([A-Za-z_][A-Za-z0-9_]*)")
            list(APPEND names ${CMAKE_MATCH_1})
            list(APPEND local ${CMAKE_MATCH_1})
            _vesora_unity_in_namespaces(${CMAKE_MATCH_1})
          endif()
        endforeach()
      elseif(CMAKE_MATCH_1 STREQUAL "enum" AND NOT line MATCHES "@[ ]*$")
        set(enumerators TRUE) # the body opens on the next line
        set(enum_own ${own})
      endif()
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
      _vesora_unity_in_namespaces(${name})
    endif()
  endforeach()
  if(namespaced_out)
    set(${namespaced_out} ${namespaced} PARENT_SCOPE)
  endif()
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
    _vesora_unity_names(names local ${header} namespaced)
    set_property(GLOBAL PROPERTY "_VESORA_NAMES_${header}" ${names})
    foreach(entry IN LISTS namespaced)
      string(REPLACE "=" ";" entry "${entry}")
      list(GET entry 0 space)
      list(GET entry 1 name)
      set_property(GLOBAL APPEND PROPERTY "_VESORA_NAMESPACE_${space}" ${name})
    endforeach()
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
  file(STRINGS ${file} qt REGEX "^[ ]*#[ ]*include[ ]*<Q")
  if(qt)
    set_property(GLOBAL PROPERTY "_VESORA_QT_${file}" TRUE)
  endif()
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
# or through other headers, in <out>. Qt's headers define "signals" and
# "slots" as macros, so where Qt is included those count as declared too.
function(_vesora_unity_seen_names out source)
  set(pending ${source})
  set(visited ${source})
  set(names)
  while(pending)
    list(POP_FRONT pending file)
    _vesora_unity_includes(included ${file})
    get_property(qt GLOBAL PROPERTY "_VESORA_QT_${file}")
    if(qt)
      list(APPEND names signals slots)
    endif()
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

# Whether a name of the list variable <first> is in the list variable <second>.
function(_vesora_unity_meet out first second)
  set(result FALSE)
  foreach(name IN LISTS ${first})
    if(name IN_LIST ${second})
      set(result TRUE)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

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
    # A using directive makes the names of that namespace the source's own
    # as far as the batch is concerned; one that brings in a great many
    # (the whole of the code's namespace) compiles alone.
    file(STRINGS ${source} directives REGEX "using namespace [A-Za-z_:]+")
    set(imported)
    foreach(directive IN LISTS directives)
      if(directive MATCHES "using namespace ([A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)")
        get_property(declared GLOBAL PROPERTY "_VESORA_NAMESPACE_${CMAKE_MATCH_2}")
        list(APPEND imported ${declared})
      endif()
    endforeach()
    # A source that says "signals" or "slots" other than as Qt's section
    # labels must not follow Qt's headers into a batch.
    file(STRINGS ${source} keywords REGEX "(^|[^A-Za-z0-9_])(signals|slots)([^:A-Za-z0-9_]|$)")
    if(keywords)
      list(APPEND imported signals slots)
    endif()
    if(imported)
      list(REMOVE_DUPLICATES imported)
      list(LENGTH imported many)
      if(many GREATER 300)
        target_sources(${target} PRIVATE ${source})
        continue()
      endif()
      list(APPEND local ${imported})
    endif()
    _vesora_unity_seen_names(seen ${source})
    list(APPEND batched ${source})
    set(chosen -1)
    set(index 0)
    while(chosen EQUAL -1 AND index LESS count)
      list(LENGTH batch_${index}_files size)
      if(size LESS VESORA_UNITY_BATCH)
        _vesora_unity_meet(clash names batch_${index}_names)
        if(NOT clash)
          _vesora_unity_meet(clash local batch_${index}_seen)
        endif()
        if(NOT clash)
          _vesora_unity_meet(clash batch_${index}_local seen)
        endif()
        if(NOT clash)
          set(chosen ${index})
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
