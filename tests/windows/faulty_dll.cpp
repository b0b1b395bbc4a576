// A DLL with the faults that the export check must catch: a name beyond the
// expected ones, and a shared record in read-only data that no host could fill.
extern "C" {
__declspec(dllexport) extern const long long SHARED_RECORD[12];
const long long SHARED_RECORD[12] = {};
__declspec(dllexport) void ENTRY() {}
__declspec(dllexport) void stray_helper() {}
}
