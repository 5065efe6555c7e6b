#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The checks the fuzz targets run on one input. Each returns what went wrong, or an empty text
// when the input was handled as it must be; a crash or a sanitizer report is a failure too.
// Built with -DKVO_LIBFUZZER, each target file also defines LLVMFuzzerTestOneInput for libFuzzer.

// The JSON reader: what reads also writes (compact, indented, canonical) and reads back equal;
// the reader agrees with the library's own validator on every input within the nesting limit and
// builds the same value; nothing deeper than the limit reads.
QString kvoFuzzJsonReader(const std::uint8_t* data, std::size_t size);

// What the HTTP target made of an input read at once.
struct KvoFuzzHttpSummary {
    int requests = 0;
    int refusalStatus = 0; // 0: none
};

// The HTTP request parser: the bytes parse to the same requests and the same refusal whether they
// arrive at once or in small pieces; every request respects the head and body caps.
QString kvoFuzzHttpRequestParser(const std::uint8_t* data, std::size_t size,
                                 KvoFuzzHttpSummary* summary = nullptr);
