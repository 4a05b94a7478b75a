# The test machine of scripts/test-real-stack: Debian's own kernel, unpacked from its package (never
# installed), booted by QEMU with a small busybox initramfs. The guest mounts this machine's root read-only
# over virtio-9p, lays tmpfs over /tmp, /run, /var/tmp and /mnt, mounts a writable share at /mnt/out and
# read-only shares of other folders at /mnt/NAME, and runs one command. Sourced, not run.

# vm_prepare CACHE: fetches the kernel package into CACHE (once), unpacks it with its module index, and
# builds the initramfs. Sets VM_KERNEL (the vmlinuz), VM_MODULES (the tree for modprobe -d) and VM_INITRD.
vm_prepare() {
    local cache=$1 package version
    mkdir -p "$cache"
    package=$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n 1)
    [[ -n "$package" ]] || { echo "vm: apt knows no linux-image-amd64 (apt-get update?)" >&2; return 1; }
    if ! ls "$cache/$package"_*.deb >/dev/null 2>&1; then
        (cd "$cache" && apt-get download "$package" >/dev/null 2>&1) ||
            { echo "vm: cannot download $package" >&2; return 1; }
    fi
    version=${package#linux-image-}
    if [[ ! -e "$cache/kernel/lib/modules/$version/modules.dep" ]]; then
        rm -rf "$cache/kernel"
        dpkg-deb -x "$cache/$package"_*.deb "$cache/kernel"
        # The package leaves the module index to its installation.
        depmod -b "$cache/kernel" "$version"
    fi
    VM_KERNEL="$cache/kernel/boot/vmlinuz-$version"
    VM_MODULES="$cache/kernel"
    VM_INITRD="$cache/initrd.gz"
    [[ -e "$VM_INITRD" && "$VM_INITRD" -nt "${BASH_SOURCE[0]}" ]] || vm_make_initrd "$version" "$VM_INITRD"
}

# vm_make_initrd VERSION FILE: busybox and the modules that reach the 9p root, in the order they depend on
# each other.
vm_make_initrd() {
    local version=$1 file=$2 tree m path
    tree=$(mktemp -d)
    mkdir -p "$tree/bin" "$tree/mods" "$tree/newroot" "$tree/proc" "$tree/sys" "$tree/dev"
    cp /bin/busybox "$tree/bin/"
    for m in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache 9pnet \
             9pnet_virtio 9p; do
        path=$(find "$VM_MODULES/lib/modules/$version/kernel" -name "$m.ko" | head -n 1)
        [[ -n "$path" ]] || { echo "vm: no module $m" >&2; rm -rf "$tree"; return 1; }
        cp "$path" "$tree/mods/"
    done
    cat >"$tree/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache 9pnet \
         9pnet_virtio 9p; do
    insmod /mods/$m.ko || echo "vm: cannot load $m"
done
command=$(sed -n 's/.* vm_command=\([^ ]*\).*/\1/p' /proc/cmdline)
shares=$(sed -n 's/.* vm_shares=\([^ ]*\).*/\1/p' /proc/cmdline | tr , ' ')
if mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 root /newroot; then
    mount -t proc proc /newroot/proc
    mount -t sysfs sys /newroot/sys
    mount -t devtmpfs dev /newroot/dev
    for d in tmp run var/tmp mnt; do mount -t tmpfs tmpfs /newroot/$d; done
    mkdir /newroot/mnt/out
    mount -t 9p -o trans=virtio,version=9p2000.L,rw,msize=262144 out /newroot/mnt/out
    for share in $shares; do
        mkdir /newroot/mnt/$share
        mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 $share /newroot/mnt/$share ||
            echo "vm: cannot mount the share $share"
    done
    chroot /newroot /bin/sh -c "$command"
    echo "vm: command ended with $?"
else
    echo "vm: cannot mount the root"
fi
poweroff -f
EOF
    chmod +x "$tree/init"
    (cd "$tree" && find . | cpio -o -H newc 2>/dev/null | gzip -1) >"$file.new" && mv "$file.new" "$file"
    rm -rf "$tree"
}

# vm_run OUT-DIR SECONDS COMMAND [NAME=DIR...]: boots the machine, runs COMMAND (a path, no blanks) in it
# with OUT-DIR as /mnt/out and each DIR read-only at /mnt/NAME, and returns when it powers off; after SECONDS
# it is stopped and the call fails. The console goes to OUT-DIR/console.log. A folder under /tmp, /run,
# /var/tmp or /mnt is hidden in the machine's view of this root, so whatever the command needs from such a
# place comes in a share of its own.
vm_run() {
    local out=$1 seconds=$2 command=$3 accel=(-accel tcg,thread=multi -cpu max,-smap) share name dir names=""
    local shares=()
    shift 3
    for share in "$@"; do
        name=${share%%=*} dir=${share#*=}
        [[ "$name" =~ ^[a-z][a-z0-9]*$ && "$name" != out && "$name" != root && -d "$dir" ]] ||
            { echo "vm: no share '$share' (NAME=DIR, NAME in lower case, DIR a folder)" >&2; return 2; }
        # In QEMU's options a comma in a value is written twice.
        shares+=(-fsdev "local,id=$name,path=${dir//,/,,},security_model=none,readonly=on,multidevs=remap"
                 -device "virtio-9p-pci,fsdev=$name,mount_tag=$name")
        names+=${names:+,}$name
    done
    # KVM needs the processor's virtualisation (vmx, svm): a machine that is itself a virtual one may offer
    # /dev/kvm without it, and there the guest's kernel hangs at its start.
    if [[ -w /dev/kvm ]] && grep -qw -m 1 'vmx\|svm' /proc/cpuinfo; then
        accel=(-accel kvm -cpu host)
    fi
    timeout -s KILL "$seconds" qemu-system-x86_64 "${accel[@]}" -smp 2 -m 2048 -nographic -no-reboot \
        -kernel "$VM_KERNEL" -initrd "$VM_INITRD" \
        -append "console=ttyS0 quiet panic=-1 vm_command=$command vm_shares=$names" \
        -fsdev local,id=root,path=/,security_model=none,readonly=on,multidevs=remap \
        -device virtio-9p-pci,fsdev=root,mount_tag=root \
        -fsdev local,id=out,path="${out//,/,,}",security_model=none \
        -device virtio-9p-pci,fsdev=out,mount_tag=out "${shares[@]}" >"$out/console.log" 2>&1
}
