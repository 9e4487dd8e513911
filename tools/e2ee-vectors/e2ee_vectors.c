/* Known-answer vectors for the page's end-to-end encryption, built straight from libsodium's
 * primitives so the page's implementation is checked against an independent one. Every random
 * input (key seeds, nonces, file keys) is fixed, so the output is the same on every run.
 * Prints one JSON document on stdout. */
#include <sodium.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Room for a 32-byte key as text: 43 base64 characters without padding, plus the terminating NUL. */
#define B64_32 64
#define B64_MAX 4096

/* Writes a counting pattern that wraps at 256; start 0x41 over 32 bytes gives 0x41 to 0x60. */
static void fill(unsigned char *out, size_t n, unsigned char start) {
    for (size_t i = 0; i < n; i++) out[i] = (unsigned char)(start + i);
}

/* Returns out, so the call can sit inside a printf argument list. cap must include the NUL;
   libsodium aborts the program when the buffer is too small. */
static const char *b64(const unsigned char *bin, size_t n, char *out, size_t cap) {
    return sodium_bin2base64(out, cap, bin, n, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

static void print_b64(const char *name, const unsigned char *bin, size_t n, const char *tail) {
    /* The buffer is reused by the next call, which is fine because printf consumes it at once.
       Name and tail go out verbatim, with no JSON escaping. */
    static char buf[B64_MAX];
    printf("\"%s\": \"%s\"%s", name, b64(bin, n, buf, sizeof buf), tail);
}

static void print_hex(const char *name, const unsigned char *bin, size_t n, const char *tail) {
    static char buf[B64_MAX];
    printf("\"%s\": \"%s\"%s", name, sodium_bin2hex(buf, sizeof buf, bin, n), tail);
}

/* The public key is kept as text too, because that text decides the session role and goes into the
   safety number. key_id is borrowed, not copied. */
struct device {
    const char *key_id;
    unsigned char pk[crypto_kx_PUBLICKEYBYTES];
    unsigned char sk[crypto_kx_SECRETKEYBYTES];
    char pk_text[B64_32];
};

static void make_device(struct device *d, const char *key_id, unsigned char seed_start) {
    unsigned char seed[crypto_kx_SEEDBYTES];
    fill(seed, sizeof seed, seed_start);
    d->key_id = key_id;
    if (crypto_kx_seed_keypair(d->pk, d->sk, seed) != 0) exit(1);
    b64(d->pk, sizeof d->pk, d->pk_text, sizeof d->pk_text);
}

/* The role rule: equal key texts use the client transmit key both ways; otherwise the side whose
 * base64url text sorts first (plain byte order) is the client. */
static void session_keys(const struct device *me, const char *other_text, const unsigned char *other_pk,
                         unsigned char *tx, unsigned char *rx) {
    /* The texts are compared, not the raw keys, because the two orders can differ: '-' stands for
       62 in base64url yet sorts before 'A', which stands for 0. */
    int cmp = strcmp(me->pk_text, other_text);
    int rc;
    if (cmp == 0) {
        /* libsodium puts rx first in the argument list. With equal keys one device is both ends,
           so rx is overwritten with tx and it can open what it sealed. In the other two branches
           the roles are opposite on the two sides, which makes one side's tx equal the other's rx. */
        rc = crypto_kx_client_session_keys(rx, tx, me->pk, me->sk, me->pk);
        memcpy(rx, tx, crypto_kx_SESSIONKEYBYTES);
    } else if (cmp < 0) {
        rc = crypto_kx_client_session_keys(rx, tx, me->pk, me->sk, other_pk);
    } else {
        rc = crypto_kx_server_session_keys(rx, tx, me->pk, me->sk, other_pk);
    }
    if (rc != 0) exit(1);
}

static const char *CHAT = "0b7f2c1e-4d5a-4b6c-8d7e-9f0a1b2c3d4e";
static const char *CLIENT_MSG = "6a1e9c2b-3f4d-4e5a-9b6c-7d8e9f0a1b2c";
static const char *PAYLOAD = "{\"v\":1,\"text\":\"Привет, мир! 👋\"}";

static void print_envelope(const struct device *from, const struct device *to, unsigned char nonce_start,
                           const char *tail) {
    unsigned char tx[32], rx[32], nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    char ad[512];
    /* Length in UTF-8 bytes, not characters, and without the NUL. The ciphertext buffer adds space
       for the authentication tag. */
    size_t plen = strlen(PAYLOAD);
    unsigned char *ct = malloc(plen + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned long long ct_len = 0;
    session_keys(from, to->pk_text, to->pk, tx, rx);
    fill(nonce, sizeof nonce, nonce_start);
    /* Binds the ciphertext to the chat, the message, the sender and the recipient in that order,
       so swapping the direction changes it. The text is 160 bytes here: a 12-byte prefix, four
       bars and four 36-character ids. */
    snprintf(ad, sizeof ad, "vexo:e2ee:v1|%s|%s|%s|%s", CHAT, CLIENT_MSG, from->key_id, to->key_id);
    /* ct_len comes back as plen plus the tag, which is appended to the ciphertext. The NULL is a
       secret nonce argument this cipher does not use. */
    crypto_aead_xchacha20poly1305_ietf_encrypt(ct, &ct_len, (const unsigned char *)PAYLOAD, plen,
                                               (const unsigned char *)ad, strlen(ad), NULL, nonce, tx);
    printf("    { \"from\": \"%s\", \"to\": \"%s\", \"ad\": \"%s\",\n      ", from->key_id, to->key_id, ad);
    print_hex("senderTx", tx, sizeof tx, ", ");
    print_b64("nonce", nonce, sizeof nonce, ",\n      ");
    print_b64("ciphertext", ct, ct_len, " }");
    printf("%s\n", tail);
    free(ct);
}

/* Unlike an envelope, a file is sealed directly under its own key with a constant associated text.
   The plaintext is the bytes 0 to 99, so the output is 116 bytes with the tag. */
static void print_file(void) {
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    unsigned char plain[100];
    unsigned char ct[sizeof plain + crypto_aead_xchacha20poly1305_ietf_ABYTES];
    unsigned long long ct_len = 0;
    const char *ad = "vexo:file:v1";
    fill(key, sizeof key, 0xa0);
    fill(nonce, sizeof nonce, 0x50);
    fill(plain, sizeof plain, 0x00);
    crypto_aead_xchacha20poly1305_ietf_encrypt(ct, &ct_len, plain, sizeof plain, (const unsigned char *)ad,
                                               strlen(ad), NULL, nonce, key);
    printf("  \"file\": { ");
    print_b64("key", key, sizeof key, ", ");
    print_b64("nonce", nonce, sizeof nonce, ",\n    ");
    print_b64("plain", plain, sizeof plain, ",\n    ");
    print_b64("encrypted", ct, ct_len, " },\n");
}

/* qsort passes pointers to the array elements, which are themselves string pointers, hence the
   extra dereference. */
static int cmp_text(const void *a, const void *b) {
    return strcmp(*(const char *const *)a, *(const char *const *)b);
}

/* Holds up to four key texts; only the first count entries are set, and the strings are borrowed. */
struct side {
    const char *user_id;
    const char *keys[4];
    size_t count;
};

/* Builds a number that does not depend on the order of sides or keys, while the printed "sides"
   keep the input order, so a reader of the vectors has to do the sorting itself. At most 8 sides
   fit in order. */
static void print_safety(struct side *sides, size_t count, const char *tail) {
    /* Must start empty because it is built with strcat. Eight sides of four 43-character keys,
       with 36-character ids, need 1703 characters, so they fit. */
    char canonical[2048] = "";
    char hashed[2100];
    unsigned char digest[30];
    char number[40] = "";
    struct side *order[8];
    for (size_t i = 0; i < count; i++) order[i] = &sides[i];
    /* Sides by user id; UUID texts in one letter case sort the same under any locale. */
    for (size_t i = 1; i < count; i++)
        for (size_t j = i; j > 0 && strcmp(order[j - 1]->user_id, order[j]->user_id) > 0; j--) {
            struct side *t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    for (size_t i = 0; i < count; i++) {
        const char *keys[4];
        /* Sorts a copy, leaving the caller's key order for the printout. Only count entries are
           sorted, since strcmp must not see the empty slots. */
        memcpy(keys, order[i]->keys, sizeof keys);
        qsort(keys, order[i]->count, sizeof keys[0], cmp_text);
        if (i > 0) strcat(canonical, "|");
        strcat(canonical, order[i]->user_id);
        strcat(canonical, ":");
        for (size_t k = 0; k < order[i]->count; k++) {
            if (k > 0) strcat(canonical, ",");
            strcat(canonical, keys[k]);
        }
    }
    snprintf(hashed, sizeof hashed, "vexo:safety:v1|%s", canonical);
    crypto_generichash(digest, sizeof digest, (const unsigned char *)hashed, strlen(hashed), NULL, 0);
    /* Each step of five digest bytes yields one five-digit group, six in all. The value is read
       big-endian from four bytes, so it fits an unsigned long of 32 bits. Bytes 00 01 86 a5 make
       100005, which prints as "00005"; the zero padding keeps each group at full width. */
    for (int i = 0; i < 30; i += 5) {
        unsigned long v = ((unsigned long)digest[i + 1] << 24) | ((unsigned long)digest[i + 2] << 16) |
                          ((unsigned long)digest[i + 3] << 8) | (unsigned long)digest[i + 4];
        char group[8];
        snprintf(group, sizeof group, "%s%05lu", i > 0 ? " " : "", v % 100000UL);
        strcat(number, group);
    }
    printf("    { \"sides\": [");
    for (size_t i = 0; i < count; i++) {
        printf("%s{ \"userId\": \"%s\", \"publicKeys\": [", i > 0 ? ", " : "", sides[i].user_id);
        for (size_t k = 0; k < sides[i].count; k++) printf("%s\"%s\"", k > 0 ? ", " : "", sides[i].keys[k]);
        printf("] }");
    }
    /* Printed without the "vexo:safety:v1|" prefix, although the digest covers it. */
    printf("],\n      \"canonical\": \"%s\",\n      ", canonical);
    print_hex("digest", digest, sizeof digest, ",\n      ");
    printf("\"number\": \"%s\" }%s\n", number, tail);
}

int main(void) {
    struct device a, b, c;
    /* Has to run before any other libsodium call. A result of 1 means it was already initialised,
       so only negative values are failures. */
    if (sodium_init() < 0) return 1;
    make_device(&a, "11111111-1111-4111-8111-111111111111", 0x01);
    make_device(&b, "22222222-2222-4222-8222-222222222222", 0x41);
    make_device(&c, "33333333-3333-4333-9333-333333333333", 0x81);

    printf("{\n  \"chatId\": \"%s\",\n  \"clientMsgId\": \"%s\",\n", CHAT, CLIENT_MSG);
    printf("  \"payload\": \"");
    /* Escapes quotes only, which is enough while PAYLOAD holds no backslashes or control
       characters; UTF-8 bytes pass through unchanged. */
    for (const char *p = PAYLOAD; *p; p++) {
        if (*p == '"') putchar('\\');
        putchar(*p);
    }
    printf("\",\n  \"devices\": [\n");
    const struct device *all[] = {&a, &b, &c};
    for (int i = 0; i < 3; i++) {
        printf("    { \"keyId\": \"%s\", ", all[i]->key_id);
        print_b64("publicKey", all[i]->pk, sizeof all[i]->pk, ", ");
        print_b64("secretKey", all[i]->sk, sizeof all[i]->sk, " }");
        printf("%s\n", i < 2 ? "," : "");
    }
    printf("  ],\n  \"envelopes\": [\n");
    /* Sending between a and b both ways exercises the client and the server role, whichever text
       sorts first. The last envelope, a to itself, covers the equal-key rule. */
    print_envelope(&a, &b, 0x10, ",");
    print_envelope(&b, &a, 0x20, ",");
    print_envelope(&a, &c, 0x30, ",");
    print_envelope(&c, &b, 0x40, ",");
    print_envelope(&a, &a, 0x60, "");
    printf("  ],\n");
    print_file();

    /* The user ids are listed in descending order, so the canonical text must swap the sides:
       0a1b2c3d comes before 9f9d8c1a. */
    struct side two[] = {
        {"9f9d8c1a-0000-4000-8000-00000000000b", {b.pk_text}, 1},
        {"0a1b2c3d-0000-4000-8000-00000000000a", {c.pk_text, a.pk_text}, 2},
    };
    /* Same users with different keys, so the number changes through the keys alone. */
    struct side other[] = {
        {"9f9d8c1a-0000-4000-8000-00000000000b", {c.pk_text}, 1},
        {"0a1b2c3d-0000-4000-8000-00000000000a", {a.pk_text}, 1},
    };
    printf("  \"safety\": [\n");
    print_safety(two, 2, ",");
    print_safety(other, 2, "");
    printf("  ]\n}\n");
    return 0;
}
