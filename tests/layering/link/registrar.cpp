// A self-registering library's registrar, for the link tests: a static
// object that registers itself with the program, and nothing the program
// references. Built with VELMORA_KEEP_ANCHOR it defines its anchor, as every
// registrar does; built without, it has lost it.
extern int velmora_probe_registrations;

namespace {
struct Registrar {
    Registrar() { ++velmora_probe_registrations; }
};
const Registrar registrar;
}  // namespace

#ifdef VELMORA_KEEP_ANCHOR
extern "C" const char velmora_probe_anchor = 0;
#endif
