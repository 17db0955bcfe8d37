// Keeps an empty facility a valid library.
