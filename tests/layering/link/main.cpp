// The program of the link tests: it names nothing of the self-registering
// library it links, and succeeds when the library's registrar ran once.
int velmora_probe_registrations = 0;

int main() {
    return velmora_probe_registrations == 1 ? 0 : 1;
}
