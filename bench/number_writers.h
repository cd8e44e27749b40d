/*
 * Three writers repeat one five-cell row of a chosen kind, so that their rates can be set against
 * one another. Two of them share a base that opens a log and begins its table; one hands over
 * numbers, the other ready texts. The third goes round the log and writes rows it finished in its
 * constructor. All are built from a kind and a path, which does the opening, and then take one
 * Write a row. The argument of Write matters only to the third, which picks a background by its
 * parity.
 */
#ifndef TABLELOG_BENCH_NUMBER_WRITERS_H_
#define TABLELOG_BENCH_NUMBER_WRITERS_H_

#include <cstdint>
#include <stdexcept>
#include <string>

#include "row_writers.h"
#include "tablelog/html_log.h"

// Rows of five numbers given with the call against rows of their texts, on
// an unlocked log: what formatting the numbers in the composer costs. Each
// kind of row writes the same bytes either way (checked before measuring).
namespace bench {

enum class NumberRow { Mixed, Integers, Doubles };

inline std::string NumberRowName(NumberRow row) {
  switch (row) {
    case NumberRow::Mixed:
      return "mixed";
    case NumberRow::Integers:
      return "integers";
    case NumberRow::Doubles:
      return "doubles";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "";
}

// The numbers of each kind of row and their texts.
struct NumberCells {
  const char* worker = "worker 3";
  int job = 42;
  int change = -7;
  double ratio = 3.5;
  double elapsedSeconds = 0.0123456789;
  std::int64_t integers[5] = {1234567, -89012, 345678901234, 42, -1};
  double doubles[5] = {3.14159, 2.718281828459045, 1e-9, 6.02214076e23, 0.1};

  // These texts must stay in step, cell by cell and in order, with the values above: the double
  // 1e-9 is listed as "1e-09", for example. The arrays are static because callers keep the
  // returned pointer after the call.
  static const char* const* Texts(NumberRow row) {
    static const char* const mixed[] = {"worker 3", "42", "-7", "3.5",
                                        "0.0123456789"};
    static const char* const integers[] = {"1234567", "-89012", "345678901234",
                                           "42", "-1"};
    static const char* const doubles[] = {"3.14159", "2.718281828459045",
                                          "1e-09", "6.02214076e+23", "0.1"};
    return row == NumberRow::Mixed      ? mixed
           : row == NumberRow::Integers ? integers
                                        : doubles;
  }
};

class NumberLogBase {
 public:
  // Throws unless the log is open and has a table, so a constructed writer can go straight to its
  // rows. The 5 columns match the five cells of a row.
  explicit NumberLogBase(const char* path) {
    if (!log.Open(path, false, tablelog::OpenMode::Overwrite) ||
        !log.BeginTable(5, nullptr, 1, 100, tablelog::TableAlign::Center)) {
      throw std::runtime_error(std::string("cannot open a log on ") + path);
    }
  }

 protected:
  tablelog::HtmlLog log;
};

// The numbers themselves.
class NumbersWriter : NumberLogBase {
 public:
  NumbersWriter(NumberRow kind, const char* path)
      : NumberLogBase(path), row(kind) {}

  void Write(int) {
    const NumberCells& n = cells;
    // The kinds need separate calls because their cells differ in type: Mixed passes a text, two
    // ints and two doubles in one list.
    switch (row) {
      case NumberRow::Mixed:
        log.WriteRow({n.worker, n.job, n.change, n.ratio, n.elapsedSeconds});
        break;
      case NumberRow::Integers:
        log.WriteRow({n.integers[0], n.integers[1], n.integers[2],
                      n.integers[3], n.integers[4]});
        break;
      case NumberRow::Doubles:
        log.WriteRow({n.doubles[0], n.doubles[1], n.doubles[2], n.doubles[3],
                      n.doubles[4]});
        break;
    }
  }

 private:
  NumberRow row;
  NumberCells cells;
};

// Their texts, made beforehand.
class NumberTextsWriter : NumberLogBase {
 public:
  NumberTextsWriter(NumberRow kind, const char* path)
      : NumberLogBase(path), texts(NumberCells::Texts(kind)) {}

  void Write(int) {
    const char* const* t = texts;
    log.WriteRow({t[0], t[1], t[2], t[3], t[4]});
  }

 private:
  const char* const* texts;
};

// The floor: one fwrite of the finished row.
class NumberFloorWriter {
 public:
  NumberFloorWriter(NumberRow kind, const char* path) : file(path) {
    const char* const* texts = NumberCells::Texts(kind);
    // Even rows take the first colour and odd rows the second, so Write(5) sends rows[1], with
    // F0F0F0. Building both here leaves Write a single fwrite.
    const char* backgrounds[] = {"FFFFFF", "F0F0F0"};
    for (int r = 0; r < 2; ++r) {
      rows[r] = "<TR ALIGN=\"CENTER\">";
      for (int c = 0; c < 5; ++c) {
        rows[r] +=
            std::string("<TD BGCOLOR=\"#") + backgrounds[r] + "\">" + texts[c];
      }
      rows[r] += " \n";
    }
  }

  void Write(int row) {
    const std::string& bytes = rows[row & 1];
    std::fwrite(bytes.data(), 1, bytes.size(), file.Get());
  }

 private:
  OutputFile file;
  std::string rows[2];
};

}  // namespace bench

#endif  // TABLELOG_BENCH_NUMBER_WRITERS_H_
