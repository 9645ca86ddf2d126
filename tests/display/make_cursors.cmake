# Makes the cursor files the cursor tests read, with ImageMagick (CONVERT)
# drawing the pictures and icotool (ICOTOOL) writing them as cursor files,
# in the folder OUT.
file(MAKE_DIRECTORY ${OUT})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}): ${err}")
  endif()
endfunction()
# A frame: black border, white inside, transparent around it.
run(${CONVERT} -size 32x32 xc:none +antialias -fill black -draw "rectangle 4,4 20,28" -fill white
    -draw "rectangle 6,6 18,26" ${OUT}/frame.png)
# A ring.
run(${CONVERT} -size 32x32 xc:none +antialias -fill black -draw "circle 16,16 16,4" -fill white
    -draw "circle 16,16 16,10" ${OUT}/ring.png)
run(${ICOTOOL} -c --cursor -b 1 -X 20 -Y 25 -o ${OUT}/frame.cur ${OUT}/frame.png)
run(${ICOTOOL} -c --cursor -b 1 -X 3 -Y 4 -o ${OUT}/ring.cur ${OUT}/ring.png)
run(${ICOTOOL} -c --cursor -b 32 -X 3 -Y 4 -o ${OUT}/deep.cur ${OUT}/ring.png)
run(${ICOTOOL} -c --cursor -b 1 -X 3 -Y 4 -o ${OUT}/pair.cur ${OUT}/ring.png ${OUT}/frame.png)
