#pragma once
// The one owner of xcb replies: libxcb hands each reply over to be freed with free().

#include <cstdlib>
#include <memory>

namespace zorbelin::qt {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

}  // namespace zorbelin::qt
