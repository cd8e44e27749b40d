#include "tablelog/detail/critical_section.h"

namespace tablelog::detail {

// The mutex is statically initialised, so there is nothing that can fail here.
CriticalSection::CriticalSection() noexcept = default;

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&mutex); }

void CriticalSection::Enter() noexcept { pthread_mutex_lock(&mutex); }

void CriticalSection::Leave() noexcept { pthread_mutex_unlock(&mutex); }

}  // namespace tablelog::detail
