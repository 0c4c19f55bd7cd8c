# Writes the site's service worker (OUT) from its template (IN), its cache named after the
# version and the contents of the site's files (FILES, a list), so that every build that changes
# a file gets a cache of its own. FILES is separated by commas. The worker keeps the same files
# (by name, beside the worker) and the site's address itself.
string(REPLACE "," ";" files "${FILES}")
set(digests "")
set(ZORBLING_SITE_FILES "'./'")
foreach(f ${files})
  file(SHA256 ${f} d)
  string(APPEND digests ${d})
  get_filename_component(name ${f} NAME)
  string(APPEND ZORBLING_SITE_FILES ", '${name}'")
endforeach()
string(SHA256 all "${digests}")
string(SUBSTRING ${all} 0 12 hash)
set(ZORBLING_SITE_VERSION "${VERSION}-${hash}")
configure_file(${IN} ${OUT} @ONLY)
