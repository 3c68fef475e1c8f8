# The commit this source is, for --version, and its time, which the release's files take as
# theirs (SOURCE_DATE_EPOCH). git says so in a checkout; in a tarball made by git archive,
# tools/package/commit.txt holds both, written there by export-subst (.gitattributes).
# Sets DELVORIX_COMMIT (12 hex digits, or "unknown") and DELVORIX_SOURCE_EPOCH (or "").
set(DELVORIX_COMMIT unknown)
set(DELVORIX_SOURCE_EPOCH "")
if(EXISTS ${CMAKE_SOURCE_DIR}/.git)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H\ %ct
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE from_git
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_status)
    if(git_status EQUAL 0)
      set(commit_line "${from_git}")
    endif()
    # A new commit or checkout configures again (in a worktree, .git is a file naming the rest).
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE git_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(head HEAD logs/HEAD)
      if(git_dir AND EXISTS ${git_dir}/${head})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/${head})
      endif()
    endforeach()
  endif()
endif()
if(NOT commit_line)
  file(STRINGS ${CMAKE_SOURCE_DIR}/tools/package/commit.txt commit_line LIMIT_COUNT 1)
endif()
if(commit_line MATCHES "^([0-9a-f]+) ([0-9]+)$")
  string(SUBSTRING "${CMAKE_MATCH_1}" 0 12 DELVORIX_COMMIT)
  set(DELVORIX_SOURCE_EPOCH ${CMAKE_MATCH_2})
endif()
