#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root reads and writes a file whatever its permission bits say. While this lives, the
// calling thread gives up that override, so that a file made read-only is read-only to
// it as well, as it is to an officer's account. For any other user it changes nothing.
class PermissionsEnforced {
  public:
    PermissionsEnforced() {
        if (Capabilities(SYS_capget, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (int bit : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[bit / 32].effective &= ~(1u << (bit % 32));
        dropped_ = Capabilities(SYS_capset, reduced) == 0;
    }
    ~PermissionsEnforced() {
        if (dropped_) Capabilities(SYS_capset, saved_);
    }
    PermissionsEnforced(const PermissionsEnforced &) = delete;
    PermissionsEnforced &operator=(const PermissionsEnforced &) = delete;

  private:
    static int Capabilities(long call, __user_cap_data_struct *data) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return int(syscall(call, &header, data));
    }

    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};
