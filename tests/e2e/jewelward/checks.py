"""Failures: the exception every end-to-end check raises, and check itself."""


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
