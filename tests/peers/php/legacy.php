<?php
// A one-shot handler for a blind template.
require __DIR__ . '/common.php';
record_received();
echo 'Thank you for your submission';
