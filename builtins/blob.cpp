// builtins/blob.cpp — encoding and decoding of the BLOb types (little-endian, IEEE, x87 extended).
// Relies on the value model for arrays and scalars and on the framework for arguments and results.
#include "builtins/blob.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "builtins/builtin.h"
#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "clib/streams.h"

namespace {

// Sizes the stack buffers of PutTypedData and GetTypedData, so it must be no smaller than the
// largest entry of Sizes in BlobTypeSize.
constexpr int32_t MaxEncodedSize = 10;  // FLOAT80
// Upper bound of the buffer for a raw file read, so memory use follows what the file delivers and
// not the count asked for.
constexpr int32_t FileChunk = Limits::BlobFileChunk;

// A wider floating value as a float; values beyond the float range become infinities
// (the conversion itself would be undefined there).
template <typename Wide>
float NarrowToFloat(Wide x) {
    // A NaN fails both comparisons and reaches the cast, which keeps it a NaN.
    if (x > static_cast<Wide>(FLT_MAX)) return __builtin_inff();
    if (x < -static_cast<Wide>(FLT_MAX)) return -__builtin_inff();
    return static_cast<float>(x);
}

// Keeps only the low size bytes: 0x1234 with size 2 gives 34 12. size must not exceed 4, since a
// shift by 32 or more is undefined.
void StoreLittleEndian(uint8_t* out, uint32_t v, int32_t size) {
    for (int32_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The result is zero-extended; DecodeTyped narrows it to a signed type where the sign matters.
uint32_t LoadLittleEndian(const uint8_t* in, int32_t size) {
    uint32_t v = 0;
    for (int32_t i = 0; i < size; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
    return v;
}

// The bytes of a numeric value in the type code's binary form; returns the size.
int32_t EncodeTyped(int32_t type, Variable* value, uint8_t* out) {
    int32_t size = BlobTypeSize(type);
    // The codes are negative and descend, so this takes -1 to -6, the integer types; -7 to -9 go
    // on as floats. Signed and unsigned codes of one size store the same bytes: -2 as one byte is
    // FE.
    if (type >= BlobType::SWord32) {
        StoreLittleEndian(out, static_cast<uint32_t>(GetInt(value)), size);
        return size;
    }
    // Every floating type starts from a 32-bit float, so the wider formats add no precision: the
    // integer 16777217 is stored as 16777216.
    float x = GetFloat(value);
    if (type == BlobType::Float32) {
        memcpy(out, &x, 4);
    } else if (type == BlobType::Float64) {
        double d = x;
        memcpy(out, &d, 8);
    } else {
        // i386 long double is the x87 80-bit format in 12 bytes; the first 10 carry it.
        long double e = x;
        memcpy(out, &e, 10);
    }
    return size;
}

Variable* MakeScalar(TypeCode type) { return CreateVariable(nullptr, nullptr, type, 0); }

// in must hold BlobTypeSize(type) bytes, and the code must have been validated already, because
// any code not named here is decoded as Float80.
Variable* DecodeTyped(int32_t type, const uint8_t* in) {
    Variable* v;
    switch (type) {
        case BlobType::UWord8:
            v = MakeScalar(TypeCode::Byte);
            SetByte(v, in[0]);
            return v;
        case BlobType::SWord8:
            // The cast brings the sign back: byte FE becomes -2, where UWord8 gives 254.
            return MakeInteger(nullptr, static_cast<int8_t>(in[0]), nullptr);
        case BlobType::UWord16:
            return MakeInteger(nullptr, static_cast<int32_t>(LoadLittleEndian(in, 2)), nullptr);
        case BlobType::SWord16:
            return MakeInteger(nullptr, static_cast<int16_t>(LoadLittleEndian(in, 2)), nullptr);
        // Script integers are signed 32-bit, so both codes decode alike and FFFFFFFF comes back as
        // -1.
        case BlobType::UWord32:
        case BlobType::SWord32:
            return MakeInteger(nullptr, static_cast<int32_t>(LoadLittleEndian(in, 4)), nullptr);
        default:
            break;
    }
    float x;
    if (type == BlobType::Float32) {
        memcpy(&x, in, 4);
    } else if (type == BlobType::Float64) {
        double d;
        memcpy(&d, in, 8);
        x = NarrowToFloat(d);
    } else {
        long double e = 0;
        memcpy(&e, in, 10);
        x = NarrowToFloat(e);
    }
    v = MakeScalar(TypeCode::Float);
    SetFloat(v, x);
    return v;
}

// offset + size as an index range that must fit the 32-bit index space.
void CheckRange(int32_t offset, int32_t size) {
    // The sum is formed in 64 bits so that it cannot wrap before the test: offset 2147483640 with
    // size 7 passes, with size 8 it is message 67.
    if (static_cast<int64_t>(offset) + size > INT32_MAX) ReportError(67);
}

}  // namespace

int32_t BlobTypeSize(int32_t typeOrSize) {
    static constexpr int32_t Sizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 10};  // -1 ... -9
    if (typeOrSize >= 0) return typeOrSize;
    // ReportError does not return, so no code below -9 reaches the table index.
    if (typeOrSize < BlobType::Float80) ReportError(113, static_cast<int>(typeOrSize));
    // Float64, code -8, reads index 7 and gives 8 bytes.
    return Sizes[-typeOrSize - 1];
}

// Works in two steps: the argument is first reduced to bytes and size, either in place, in encoded
// or in copy, and then handed to the one destination chosen.
void PutTypedData(Variable* targetBlob, int32_t offset, void* targetAddress, FILE* file, int32_t typeOrSize,
                  int32_t argumentIndex) {
    if (offset < 0) ReportError(116, static_cast<int>(offset));
    uint8_t encoded[MaxEncodedSize];
    const uint8_t* bytes = encoded;
    uint8_t* copy = nullptr;
    int32_t size;
    if (typeOrSize >= 0) {
        Variable* source = GetParameter(argumentIndex, Requirement::ByteArray);
        // GetSpan yields the highest index, one less than the length: a count of 4 needs index 3
        // or more.
        if (typeOrSize > 0 && GetSpan(source, nullptr) < typeOrSize - 1) ReportError(114);
        size = typeOrSize;
        bytes = static_cast<const uint8_t*>(ElementPointer(source, 0));
        if (targetBlob != nullptr && size > 0) {
            // Growing the target may move the very storage the bytes come from.
            DataBlock* sourceBlock;
            DataBlock* targetBlock;
            int32_t index;
            Resolve(source, &sourceBlock, &index);
            Resolve(targetBlob, &targetBlock, &index);
            // Blocks are compared, not Variables, because two different Variables can refer to the
            // same storage.
            if (sourceBlock == targetBlock) {
                copy = static_cast<uint8_t*>(CheckedAlloc(static_cast<size_t>(size)));
                memcpy(copy, bytes, static_cast<size_t>(size));
                bytes = copy;
            }
        }
    } else {
        BlobTypeSize(typeOrSize);  // message 113 before the value is looked at
        size = EncodeTyped(typeOrSize, GetParameter(argumentIndex, Requirement::Numeric), encoded);
    }
    if (targetBlob != nullptr) {
        // Must precede StoreElements, and also keeps offset + size in the result from overflowing.
        CheckRange(offset, size);
        StoreElements(targetBlob, bytes, offset, size);
        free(copy);
        SetIntegerResult(offset + size);
    } else if (file != nullptr) {
        // A raw write counts bytes, a typed write counts one whole item, so the script gets 1 or 0
        // for a type code.
        size_t written = typeOrSize >= 0 ? fwrite(bytes, 1, static_cast<size_t>(size), file)
                                         : fwrite(bytes, static_cast<size_t>(size), 1, file);
        if (written < (typeOrSize >= 0 ? static_cast<size_t>(size) : 1) && size > 0) NoteWriteFailure(file);
        SetIntegerResult(static_cast<int32_t>(written));
    } else {
        if (size > 0) memcpy(targetAddress, bytes, static_cast<size_t>(size));
        // Added as unsigned, so an address in the upper half of memory does not overflow a signed
        // integer.
        SetIntegerResult(static_cast<int32_t>(reinterpret_cast<uintptr_t>(targetAddress) + static_cast<uint32_t>(size)));
    }
}

Variable* GetTypedData(Variable* sourceBlob, int32_t offset, const void* sourceAddress, FILE* file,
                       int32_t typeOrSize) {
    if (offset < 0) ReportError(116, static_cast<int>(offset));
    int32_t size = BlobTypeSize(typeOrSize);
    const uint8_t* bytes = static_cast<const uint8_t*>(sourceAddress);
    uint8_t encoded[MaxEncodedSize] = {};
    if (sourceBlob != nullptr) {
        // Highest index plus one is the length: 10 bytes with offset 8 and size 4 is 10 < 12,
        // message 115. The 64-bit sums cannot wrap.
        if (static_cast<int64_t>(GetSpan(sourceBlob, nullptr)) + 1 < static_cast<int64_t>(offset) + size)
            ReportError(115);
        // With size 0 the offset may equal the length, where no element exists, so no pointer is
        // formed.
        bytes = size > 0 ? static_cast<const uint8_t*>(ElementPointer(sourceBlob, offset)) : nullptr;
    } else if (file != nullptr) {
        if (typeOrSize < 0) {
            // Nothing read leaves the zero bytes: the value 0 of the type.
            SetIntegerResult(static_cast<int32_t>(fread(encoded, static_cast<size_t>(size), 1, file)));
            return DecodeTyped(typeOrSize, encoded);
        }
        Variable* result = CreateVariable(nullptr, nullptr, TypeCode::Byte, 1);
        uint8_t* chunk = static_cast<uint8_t*>(CheckedAlloc(static_cast<size_t>(size < FileChunk ? size : FileChunk)));
        int32_t total = 0;
        while (total < size) {
            // With a chunk of 1000, a count of 2500 is read as 1000, 1000 and 500.
            int32_t want = size - total < FileChunk ? size - total : FileChunk;
            size_t got = fread(chunk, 1, static_cast<size_t>(want), file);
            if (got > 0) StoreElements(result, chunk, total, static_cast<int32_t>(got));
            total += static_cast<int32_t>(got);
            // A short read means end of file or an error; the array then holds just the total
            // bytes that arrived.
            if (static_cast<int32_t>(got) < want) break;
        }
        free(chunk);
        SetIntegerResult(total);
        return result;
    }
    if (typeOrSize < 0) return DecodeTyped(typeOrSize, bytes);
    Variable* result = CreateVariable(nullptr, nullptr, TypeCode::Byte, 1);
    StoreElements(result, bytes, 0, size);
    return result;
}

// The block is resolved after PrepareType, so the string mark lands on the storage the converted
// argument really uses.
Variable* PrepareByteArrayArgument(int32_t n, bool markString) {
    Variable* v = GetParameter(n, Requirement::AnyValue);
    PrepareType(v, TypeCode::Byte, 1);
    if (markString) {
        DataBlock* block;
        int32_t index;
        Resolve(v, &block, &index);
        MarkString(block);
    }
    return v;
}
