# The package's changelog.gz from CHANGELOG.md, as a script that fails when the conversion does:
#   cmake -DCONVERTER=debian-changelog -DCHANGELOG=CHANGELOG.md -DPACKAGE=name "-DMAINTAINER=Name <address>"
#         -DOUTPUT=changelog.gz -P DebianChangelog.cmake
# In a shell pipeline the status would be gzip's alone, and a heading the converter refuses would still give
# a changelog.gz (cut short) and a passing build. The output appears only whole.
foreach(variable CONVERTER CHANGELOG PACKAGE MAINTAINER OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "DebianChangelog.cmake needs -D${variable}=...")
  endif()
endforeach()

set(text ${OUTPUT}.txt)
file(REMOVE ${OUTPUT} ${text})
execute_process(COMMAND sh ${CONVERTER} ${CHANGELOG} ${PACKAGE} ${MAINTAINER}
  OUTPUT_FILE ${text} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${text})
  message(FATAL_ERROR "${CHANGELOG} could not be made into a Debian changelog (status ${status})")
endif()
# gzip -n leaves out the name and time, so that two builds give the same bytes.
execute_process(COMMAND gzip -9n INPUT_FILE ${text} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE status)
file(REMOVE ${text})
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "gzip failed (status ${status})")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
