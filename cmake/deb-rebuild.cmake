# Run by cpack on each .deb that it has made (CPACK_POST_BUILD_SCRIPTS): the
# package is made again by dpkg-deb from its own contents, so that one source
# packs to the same bytes in any folder and under any umask. cpack writes the
# time it runs and the modes of its temporary files into the .deb's members'
# headers, and makes the package's directories with the builder's umask
# (rwx------ under umask 077, which the package would install so). dpkg-deb
# writes root, rw-r--r-- and SOURCE_DATE_EPOCH there (cpack's configuration
# sets it) and the files in the order of their names; every directory and
# file here gets its owner's permissions for group and others, without write:
# rwxr-xr-x or rw-r--r--.
foreach(deb ${CPACK_PACKAGE_FILES})
  set(tree ${deb}.contents)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND chmod -R u+rw,go=u,go-w ${tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
