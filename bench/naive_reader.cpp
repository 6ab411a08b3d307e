// A straightforward reader to compare the field reader against: getc for every byte, fields
// cut at blanks, tabs, commas, CR and LF, each converted with strtod. It prints the record
// count and a checksum so that nothing is optimised away.  Usage: naive_reader INPUT
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* in = std::fopen(argv[1], "r");
  if (in == nullptr) return 1;
  std::string field;
  long fields = 0;
  double sum = 0;
  int c;
  do {
    c = std::getc(in);
    if (c == EOF || c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
      if (!field.empty()) {
        sum += std::strtod(field.c_str(), nullptr);
        ++fields;
        field.clear();
      }
    } else {
      field += static_cast<char>(c);
    }
  } while (c != EOF);
  std::fclose(in);
  std::printf("%ld records, checksum %g\n", fields / 3, sum);
  return 0;
}
