# Finds the Python 3.12 interpreter the module is built for, and only when
# the module is switched on: first on PATH, then in pyenv's versions folder,
# wherever pyenv lives ($PYENV_ROOT, what `pyenv root` answers, ~/.pyenv).
# pyenv's shim answers only when the version is selected, so every candidate
# is asked for its version. Sets KADL_PYTHON to the interpreter.
if(NOT KADL_PYTHON_MODULE)
  return()
endif()

set(_kadl_pyenv_roots)
if(NOT "$ENV{PYENV_ROOT}" STREQUAL "")
  list(APPEND _kadl_pyenv_roots "$ENV{PYENV_ROOT}")
endif()
find_program(_kadl_pyenv NAMES pyenv NO_CACHE)
if(_kadl_pyenv)
  execute_process(COMMAND "${_kadl_pyenv}" root
                  OUTPUT_VARIABLE _kadl_root OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _kadl_rc ERROR_QUIET)
  if(_kadl_rc EQUAL 0 AND NOT _kadl_root STREQUAL "")
    list(APPEND _kadl_pyenv_roots "${_kadl_root}")
  endif()
endif()
if(NOT "$ENV{HOME}" STREQUAL "")
  list(APPEND _kadl_pyenv_roots "$ENV{HOME}/.pyenv")
endif()
list(REMOVE_DUPLICATES _kadl_pyenv_roots)

set(_kadl_py_candidates)
find_program(_kadl_py_on_path NAMES python3.12 NAMES_PER_DIR NO_CACHE)
if(_kadl_py_on_path)
  list(APPEND _kadl_py_candidates "${_kadl_py_on_path}")
endif()
foreach(_root IN LISTS _kadl_pyenv_roots)
  file(GLOB _found LIST_DIRECTORIES false "${_root}/versions/3.12*/bin/python3.12")
  list(APPEND _kadl_py_candidates ${_found})
endforeach()

set(KADL_PYTHON "")
foreach(_cand IN LISTS _kadl_py_candidates)
  execute_process(COMMAND "${_cand}" -c "import sys; print('%d.%d' % sys.version_info[:2])"
                  OUTPUT_VARIABLE _ver OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _rc ERROR_QUIET)
  if(_rc EQUAL 0 AND _ver STREQUAL "3.12")
    set(KADL_PYTHON "${_cand}")
    break()
  endif()
endforeach()

if(NOT KADL_PYTHON)
  list(JOIN _kadl_pyenv_roots ", " _kadl_searched)
  message(FATAL_ERROR
    "Python 3.12 was not found: looked for python3.12 on PATH and in pyenv's versions "
    "folder (${_kadl_searched}).\n"
    "The module _kadl_compiler is built for Python 3.12 only. To get it, install it with "
    "pyenv (`pyenv install 3.12`, and set PYENV_ROOT when pyenv lives elsewhere than "
    "~/.pyenv), or put any python3.12 on PATH. Or configure with -DKADL_PYTHON_MODULE=OFF "
    "to build the library and its tests without the module.")
endif()

set(Python_EXECUTABLE "${KADL_PYTHON}")
find_package(Python 3.12 EXACT REQUIRED COMPONENTS Interpreter Development.Module)
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 CONFIG REQUIRED)
message(STATUS "Python module built for ${KADL_PYTHON}")
