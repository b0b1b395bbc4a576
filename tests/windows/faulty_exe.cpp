// An exe that needs a DLL which is neither ours nor the system's.
extern "C" __declspec(dllimport) void ENTRY();

int main() {
  ENTRY();
  return 0;
}
