#include <algorithm>

#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_) owner_->owned_.push_back(this);
}

TComponent::~TComponent() {
    // Owned components go first, newest first, so none outlives what it was made after.
    while (!owned_.empty()) {
        TComponent* c = owned_.back();
        owned_.pop_back();
        c->owner_ = nullptr;
        delete c;
    }
    if (owner_) {
        auto& v = owner_->owned_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

}  // namespace zorbelin::forms
