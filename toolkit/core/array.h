// A pointer, a count and whether the array owns its elements. Non-owning
// arrays point into memory that another object keeps alive (the parts that
// zev::split hands over point into the text being cut).
#pragma once

#include <cstdint>
#include <utility>

namespace zev
{
template <typename T>
class array
{
public:
    array() = default;
    array(T* data, int32_t count, bool owning) : data_(data), count_(count), owning_(owning) {}

    // An owning array of count default-initialised elements.
    explicit array(int32_t count) : data_(count > 0 ? new T[count] : nullptr), count_(count > 0 ? count : 0), owning_(true) {}

    array(const array&) = delete;
    array& operator=(const array&) = delete;
    array(array&& other) noexcept { swap(other); }
    array& operator=(array&& other) noexcept
    {
        array moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~array()
    {
        if (owning_)
            delete[] data_;
    }

    T* data() const { return data_; }
    int32_t size() const { return count_; }
    bool owning() const { return owning_; }
    T& operator[](int32_t index) const { return data_[index]; }
    T* begin() const { return data_; }
    T* end() const { return data_ + count_; }

    void swap(array& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
        std::swap(owning_, other.owning_);
    }

private:
    T* data_ = nullptr;
    int32_t count_ = 0;
    bool owning_ = false;
};
}  // namespace zev
