// Values gathered as a file is parsed, grown in place, and handed to a VTK
// array at the end without a copy; for the parsers, which learn how many
// values there are only as they read them.
#ifndef VELMORA_GROWN_ARRAY_H
#define VELMORA_GROWN_ARRAY_H

#include "vtkNew.h"
#include "vtkSmartPointer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

template <typename ArrayType>
class GrownArray
{
public:
  using ValueType = typename ArrayType::ValueType;

  GrownArray() = default;
  ~GrownArray() { std::free(this->Values); }
  GrownArray(const GrownArray&) = delete;
  GrownArray& operator=(const GrownArray&) = delete;

  // \throw std::bad_alloc
  void Reserve(std::size_t capacity)
  {
    if (capacity > this->Capacity)
    {
      void* grown = std::realloc(this->Values, capacity * sizeof(ValueType));
      if (!grown)
      {
        throw std::bad_alloc();
      }
      this->Values = static_cast<ValueType*>(grown);
      this->Capacity = capacity;
    }
  }

  void Push(ValueType value)
  {
    if (this->Length == this->Capacity)
    {
      this->Reserve(std::max<std::size_t>(64, 2 * this->Capacity));
    }
    this->Values[this->Length++] = value;
  }

  // count more values at the end, left for the caller to fill: where they
  // begin. \throw std::bad_alloc
  ValueType* Extend(std::size_t count)
  {
    this->Reserve(std::max(this->Capacity, this->Length + count));
    ValueType* end = this->Values + this->Length;
    this->Length += count;
    return end;
  }

  // Drops the values from length on.
  void Truncate(std::size_t length) { this->Length = std::min(length, this->Length); }

  std::size_t Size() const { return this->Length; }
  const ValueType* Data() const { return this->Values; }

  // The values as a VTK array of that many components, which frees them; this
  // is left empty.
  vtkSmartPointer<ArrayType> Release(int components = 1)
  {
    if (this->Length == 0)
    {
      this->Reserve(1);
    }
    else if (this->Length < this->Capacity)
    {
      void* shrunk = std::realloc(this->Values, this->Length * sizeof(ValueType));
      this->Values = shrunk ? static_cast<ValueType*>(shrunk) : this->Values;
    }
    vtkNew<ArrayType> array;
    array->SetNumberOfComponents(components);
    array->SetArray(
      this->Values, static_cast<vtkIdType>(this->Length), 0, ArrayType::VTK_DATA_ARRAY_FREE);
    this->Values = nullptr;
    this->Capacity = 0;
    this->Length = 0;
    return array.Get();
  }

private:
  ValueType* Values = nullptr;
  std::size_t Capacity = 0;
  std::size_t Length = 0;
};

#endif
