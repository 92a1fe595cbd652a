// libgit2's network transports, which randveeg-check never uses: it asks a
// local repository what it ignores, the attributes of its paths, its index
// and its objects, and opens no remote. git_libgit2_init sets them up all
// the same, and has no option that leaves them out. On Debian's libgit2 1.5
// that cost about half of a run's start in a work tree: 15 ms, against
// 8 ms without the two parts below.
//
// The two definitions below are exported from the program
// (linter/CMakeLists.txt). The loader looks every name up in the program
// before the libraries that dlopen brings, so libgit2's calls of these two
// bind here, and those parts of the set-up are left out. That is sound:
// - of the libraries the program loads, only libgit2 and the library that
//   defines each name refer to it;
// - neither part touches anything but its transport, and a connection that
//   randveeg-check never makes is all that could notice;
// - a libgit2 built without the part never asks for the name, and the
//   definition is unused.

extern "C" {

// TLS over mbedTLS: the set-up reads and parses every certificate of the
// system's CA file (about 5 ms), as the certificates a server's must chain
// to. Read as none, nothing is trusted: a connection would fail, never
// trust a server it should not. mbedTLS's reading of a directory of
// certificates goes through this call for each file too. The rest of the
// TLS set-up, the seeding of its random generator among it, stays as
// libgit2 makes it.
int mbedtls_x509_crt_parse_file(void* chain, const char* path);

__attribute__((used)) int mbedtls_x509_crt_parse_file(void* /*chain*/, const char* /*path*/)
{
    return 0;
}

// SSH: libssh2's set-up loads OpenSSL's built-in engines and registers
// them for every algorithm, and with them OpenSSL's own set-up (its tables
// and error strings): about 0.5 ms, and their clean-up at exit. OpenSSL 1.1
// and later set themselves up where first used, engines are not needed for
// its own algorithms, and libssh2's end (libssh2_exit) does nothing after
// no set-up.
int libssh2_init(int flags);

__attribute__((used)) int libssh2_init(int /*flags*/)
{
    return 0;
}
}
